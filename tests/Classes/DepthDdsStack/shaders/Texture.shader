// A texture as it is, blended by its alpha over what lies behind.
Shader "Checks/Texture" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Pass {
		Lighting Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha
		SetTexture [_MainTex] { combine texture }
	}
}
}
