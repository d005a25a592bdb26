// A sky from one cube map, sampled in the direction of each point of the sky cube.
Shader "RenderFX/Skybox Cubed" {
Properties {
	_Tex ("Cubemap", Cube) = "white" {}
}
SubShader {
	Tags { "Queue"="Background" "RenderType"="Background" }
	Cull Off ZWrite Off Fog { Mode Off } Lighting Off
	BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord }
	Pass { SetTexture [_Tex] { combine texture } }
}
Fallback Off
}
